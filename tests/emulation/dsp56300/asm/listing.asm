; A small program for the memory listing: a reset vector, a routine called
; twice, bits of the host port's registers set and tested, a constant
; written to its control register.
	org	p:$0
	jmp	start
	org	p:$100
start	bset	#6,x:<<$ffc4
	movep	#$000019,x:<<$ffc2
	jsr	frame
	jsr	frame
	jclr	#0,x:<<$ffc3,start
done	jmp	done
	nop
frame	jset	#1,x:<<$ffc3,frame
	bclr	#5,x:<<$ffc8
	rts
