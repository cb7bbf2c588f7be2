; Interrupts: a fast interrupt that counts, a long one through jsr, and wait.
	org	p:$0
	jmp	start
	nop
	org	p:$20
	move	(r7)+
	nop
	org	p:$22
	jsr	long
	org	p:$40
start	move	#0,r7
	move	#0,r6
	andi	#$fc,mr
	do	#200,lp
	nop
	nop
lp
	wait
	move	r7,x:$100
	move	r6,x:$101
done	jmp	done
long	move	(r6)+
	rti
