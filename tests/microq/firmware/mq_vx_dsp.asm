; Test firmware of the microQ's three DSPs with the voice expansion, booted
; by the 68k test firmware over each host port; all three run this program.
; ESAI frames of two slots, receivers 0-3 and transmitters 0-5 on. Each
; received slot is kept (slot 0 at x:$20-$23, slot 1 at x:$24-$27), and each
; transmitted slot sends the slot of the same number as last received, so
; that a frame passes B -> C -> A slot by slot. On the way every DSP marks
; it: word 0 as it came, word 1 plus $100 (slot 0) or $200 (slot 1), word 2
; is the received word 3 plus 1, word 3 the received word 2 plus $10000;
; transmitters 4 and 5 send $7FFFFF, which the next DSP must not receive.
; It answers the host's HF0 with HF2 (checked each transmitted slot) and
; writes every received host word back; host command $72 answers $C0FFEE,
; host command $92 (which the board never passes on) $BADBAD. Host command
; $82 starts a batch: its second vector word clears the flag y:$12, which
; the DSP sets again 64 transmitted slots later; a host word that arrives
; while the flag is clear is answered $DEAD00. Once its first batch is done
; the DSP makes that word $7E1201 (which announces no batch to the board)
; and its next batches 2,048 slots long, counted from the first host word
; that comes during one (x:$2A bit 0 set: the count runs), so that the word
; the host sends straight after such a batch began meets it however long
; the host took to send it. Host command $74 answers $654300.
	org	p:$0
	jmp	start
	org	p:$30
	jsr	rxint
	org	p:$38
	jsr	txint
	org	p:$60
	jsr	hostrx
	org	p:$72
	jsr	hcmd
	org	p:$74
	jsr	hcmd74
	org	p:$82
	nop
	dc	$7E1200			; move n6,y:<$12 (n6 is 0): the batch begins
	org	p:$92
	jsr	hcmd92

	org	p:$100
start	move	#>$000009,y0
	movep	y0,x:$fffd		; PLL
	move	#>$40,y0
	movep	y0,x:$ffc4		; host port on
	move	#>$01,y0
	movep	y0,x:$ffc2		; host receive interrupt
	clr	b
	move	#$20,r1
	rep	#8
	move	b,x:(r1)+
	move	b,n6
	move	#>1,b
	move	b,y:$12			; no batch
	move	b,x:$2A			; the first batch counts from its start
	move	#>64,b
	move	b,x:$29
	move	#>$000200,y0
	dc	$04C6D6			; movep y0,x:<<$ffffb6 (TCCR: two slots a frame)
	dc	$04C6D8			; movep y0,x:<<$ffffb8 (RCCR: two slots a frame)
	move	#>$40000F,y0
	dc	$04C6D7			; movep y0,x:<<$ffffb7 (RCR: RE0-RE3, receive interrupt)
	move	#>$40003F,y0
	dc	$04C6D5			; movep y0,x:<<$ffffb5 (TCR: TE0-TE5, transmit interrupt)
	andi	#$fc,mr
loop	wait
	jmp	loop

; a slot received: RFS tells slot 0
rxint	dc	$0444D3			; movep x:<<$ffffb3,x0 (SAISR)
	move	#>$40,a
	and	x0,a
	move	#$24,r0
	jeq	rxkeep
	move	#$20,r0
rxkeep	dc	$044EC8			; movep x:<<$ffffa8,a (RX0)
	move	a,x:(r0)+
	dc	$044EC9			; movep x:<<$ffffa9,a (RX1)
	move	a,x:(r0)+
	dc	$044ECA			; movep x:<<$ffffaa,a (RX2)
	move	a,x:(r0)+
	dc	$044ECB			; movep x:<<$ffffab,a (RX3)
	move	a,x:(r0)+
	rti

; a slot sent: the next one is slot 1 when TFS is set
txint	jclr	#3,x:$ffc3,nohf		; HSR: HF0
	bset	#3,x:$ffffc2		; HCR: HF2
nohf	jset	#0,y:$12,batchok	; a batch: done 64 slots later
	jclr	#0,x:$2A,batchok	; a later one waits for a host word first
	move	x:$29,b
	move	#>1,y1
	sub	y1,b
	move	b,x:$29
	jgt	batchok
	bset	#0,y:$12
	bclr	#0,x:$2A
	move	#>$7E1201,b
	movem	b,p:$83
	move	#>$800,b
	move	b,x:$29
batchok	dc	$0446D3			; movep x:<<$ffffb3,y0 (SAISR)
	move	#>$2000,b
	and	y0,b
	move	#$20,r1
	move	#>$000100,y1
	jeq	txput
	move	#$24,r1
	move	#>$000200,y1
txput	move	x:(r1)+,b
	dc	$04CFC0			; movep b,x:<<$ffffa0 (TX0)
	move	x:(r1)+,b
	add	y1,b
	dc	$04CFC1			; movep b,x:<<$ffffa1 (TX1)
	move	x:(r1)+,b
	move	#>$010000,y1
	add	y1,b
	dc	$04CFC3			; movep b,x:<<$ffffa3 (TX3)
	move	x:(r1)+,b
	move	#>$000001,y1
	add	y1,b
	dc	$04CFC2			; movep b,x:<<$ffffa2 (TX2)
	move	#>$7FFFFF,b
	dc	$04CFC4			; movep b,x:<<$ffffa4 (TX4)
	dc	$04CFC5			; movep b,x:<<$ffffa5 (TX5)
	rti

hostrx	movep	x:$ffc6,x1
	jset	#0,y:$12,wtx
	move	#>$DEAD00,x1
	bset	#0,x:$2A		; the batch's count runs from here
wtx	jclr	#1,x:$ffc3,wtx
	movep	x1,x:$ffc7
	rti

hcmd	move	#>$C0FFEE,x1
wtx2	jclr	#1,x:$ffc3,wtx2
	movep	x1,x:$ffc7
	rti

hcmd74	move	#>$654300,x1
wtx4	jclr	#1,x:$ffc3,wtx4
	movep	x1,x:$ffc7
	rti

hcmd92	move	#>$BADBAD,x1
wtx3	jclr	#1,x:$ffc3,wtx3
	movep	x1,x:$ffc7
	rti
